package {{PACKAGE}};

import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.sounds.SoundEvent;
import net.minecraft.sounds.SoundSource;
import net.minecraft.world.entity.LivingEntity;
import net.minecraft.world.entity.player.Player;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.living.LivingDamageEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onLivingDamage(LivingDamageEvent.Post event) {
        if (!(event.getSource().getEntity() instanceof Player attacker)) {
            return;
        }
        if (!BuiltInRegistries.ITEM.getKey(attacker.getMainHandItem().getItem()).toString().equals({{ITEM}})) {
            return;
        }
        if (!(attacker.level() instanceof ServerLevel serverLevel)) {
            return;
        }
        float dealt = @newDamage(event);
        if (dealt <= 0.0F) {
            return;
        }
        float stolen = (float) (dealt * {{LIFESTEAL}} / 100.0);
        float cap = (float) {{MAXHEALTH}};
        attacker.setAbsorptionAmount(Math.min(cap, attacker.getAbsorptionAmount() + stolen));
        SoundEvent sound = @regGet(BuiltInRegistries.SOUND_EVENT, ResourceLocation.parse({{SOUND}}));
        if (sound != null) {
            serverLevel.playSound(null, attacker.blockPosition(), sound, SoundSource.PLAYERS, 1.0F, 1.0F);
        }
    }
}
