package {{PACKAGE}};

import net.minecraft.core.particles.ParticleType;
import net.minecraft.core.particles.SimpleParticleType;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.sounds.SoundEvent;
import net.minecraft.sounds.SoundSource;
import net.minecraft.world.entity.EquipmentSlot;
import net.minecraft.world.entity.player.Player;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.living.LivingIncomingDamageEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onIncomingDamage(LivingIncomingDamageEvent event) {
        if (!(event.getEntity() instanceof Player player)) {
            return;
        }
        if (!BuiltInRegistries.ITEM.getKey(player.getItemBySlot(EquipmentSlot.CHEST).getItem()).toString().equals({{ITEM}})) {
            return;
        }
        if (player.getRandom().nextInt(100) >= {{DODGECHANCE}}) {
            return;
        }
        event.setCanceled(true);
        if (player.level() instanceof ServerLevel serverLevel) {
            SoundEvent sound = @regGet(BuiltInRegistries.SOUND_EVENT, ResourceLocation.parse({{SOUND}}));
            if (sound != null) {
                serverLevel.playSound(null, player.blockPosition(), sound, SoundSource.PLAYERS, 1.0F, 1.0F);
            }
            ResourceLocation particleKey = ResourceLocation.tryParse({{PARTICLE}});
            ParticleType<?> particle = particleKey == null ? null : @regGet(BuiltInRegistries.PARTICLE_TYPE, particleKey);
            if (particle instanceof SimpleParticleType simple) {
                serverLevel.sendParticles(simple, player.getX(), player.getY() + 1.0, player.getZ(), 20, 0.4, 0.6, 0.4, 0.05);
            }
        }
    }
}
