package {{PACKAGE}};

import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.damagesource.DamageSource;
import net.minecraft.world.effect.MobEffectInstance;
import net.minecraft.world.effect.MobEffects;
import net.minecraft.world.entity.LivingEntity;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.tick.EntityTickEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onEntityTick(EntityTickEvent.Post event) {
        if (!(event.getEntity() instanceof LivingEntity living) || !(living.level() instanceof ServerLevel serverLevel)) {
            return;
        }
        ResourceLocation blockKey = BuiltInRegistries.BLOCK.getKey(serverLevel.getBlockState(living.blockPosition().below()).getBlock());
        if (!blockKey.toString().equals({{BLOCK}})) {
            return;
        }
        living.addEffect(new MobEffectInstance(MobEffects.@SLOWNESS, 30, {{SLOWNESSLEVEL}} - 1));
        if (living.tickCount % 20 != 0) {
            return;
        }
        // Magic damage is the game's damage that armour does not reduce.
        DamageSource source = {{IGNOREARMOR}} ? serverLevel.damageSources().magic() : serverLevel.damageSources().cactus();
        @hurt(living, serverLevel, source, (float) {{DAMAGEPERSEC}});
    }
}
